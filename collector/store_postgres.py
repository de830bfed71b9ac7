"""The PostgreSQL backend of the Store, through psycopg2.

A commit of the writer returns once the server has flushed it to disk (synchronous_commit is
never off for the writer), so the collector may acknowledge what it committed.
"""

import re

import psycopg2
import psycopg2.extras

# Rows sent per round trip by execute_many.
PAGE_SIZE = 200
# Rows a streaming read fetches per round trip.
FETCH_SIZE = 2000


class PostgresBackend:
    ID_COLUMN = "BIGSERIAL PRIMARY KEY"

    def __init__(self, url):
        self.url = url

    def describe(self):
        # postgresql://user:password@host/db -> postgresql://user@host/db
        return re.sub(r"^(\w+://[^:/@]*):[^@]*@", r"\1@", self.url)

    def connect_reader(self):
        connection = psycopg2.connect(self.url)
        connection.set_session(readonly=True)
        return connection

    def connect_writer(self):
        connection = psycopg2.connect(self.url)
        cursor = connection.cursor()
        cursor.execute("SHOW synchronous_commit")
        # "off" would answer before the flush; any other setting waits for at least this server.
        if cursor.fetchone()[0] == "off":
            cursor.execute("SET synchronous_commit = on")
        connection.commit()
        return connection

    def reconnect_writer(self, connection):
        try:
            connection.close()
        except psycopg2.Error:
            pass
        return self.connect_writer()

    def begin(self, cursor):
        # psycopg2 opens a transaction with the first statement.
        pass

    def sql(self, text):
        # The statements contain no literal % and no ? other than placeholders.
        return text.replace("?", "%s")

    def execute_many(self, cursor, text, rows):
        psycopg2.extras.execute_batch(cursor, self.sql(text), rows, page_size=PAGE_SIZE)

    def streaming_cursor(self, connection):
        # A named cursor lives on the server and hands rows over in pages.
        cursor = connection.cursor(name="pelora_collector_events")
        cursor.itersize = FETCH_SIZE
        return cursor
